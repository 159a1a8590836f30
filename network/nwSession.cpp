// Session records.
#include "network/nwSession.h"

void nwSessionInfo::SetName(const wchar_t* name) {
    int n = 0;
    if (name)
        for (; n < kNameSize - 1 && name[n]; ++n) m_name[n] = name[n];
    m_name[n] = L'\0';
}
