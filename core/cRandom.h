// The engine's two random streams. Each is a seed and a counter hashed by
// cRandomNumber, so a stream is fully described by that pair.
#pragma once

// The hash of (counter, seed); increments the counter.
unsigned int cRandomNumber(unsigned int& counter, unsigned int seed);

// Gameplay stream: saved, restored and shared between peers.
unsigned int cRand();
void cGetRandomSeed(unsigned int* seed, unsigned int* counter);
void cSetRandomSeed(unsigned int seed, unsigned int counter);
// Starts the gameplay stream as a run begins: the platform's start-up seed (the
// calendar time, unless the host fixes it), counter 0; and the internal stream from
// the same seed, as a stream of its own.
void cSeedRandomAtStartup();

// Internal stream (handle salts, GUIDs, names, connection ids): seeded from the
// calendar time at its first use (or the start-up seed, cSeedRandomAtStartup), so
// its draws never disturb the gameplay stream.
unsigned int cIRand();
// Restarts the internal stream at a seed and counter (tests reproduce its draws).
void cSetIRandomSeed(unsigned int seed, unsigned int counter);
