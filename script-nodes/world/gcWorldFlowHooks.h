// What the movie and region-set nodes need of the net game above them, installed by
// the network layer at start-up. Until it is, nothing is sent (whether this machine is
// the server is gcNetAuthority's).
#pragma once

class cName;

struct gcWorldFlowHooks {
    // The play-movie message (name, skippable flag, number) to every client, reliably,
    // and every buffered message out at once.
    static void (*s_sendPlayMovie)(const cName& movie, bool skippable, float number);
    // The load-regions message of a region set of the current map to every client,
    // reliably, never forced.
    static void (*s_sendLoadRegions)(int group, int set);

    static void SendPlayMovie(const cName& movie, bool skippable, float number) {
        if (s_sendPlayMovie) s_sendPlayMovie(movie, skippable, number);
    }
    static void SendLoadRegions(int group, int set) {
        if (s_sendLoadRegions) s_sendLoadRegions(group, set);
    }
};
