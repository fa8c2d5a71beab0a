/*
 * Reads milliseconds from the standard steady clock; the sleep blocks the calling thread.
 */
#include "platform/raknet/GetTime.h"

#include <chrono>
#include <thread>

RakNetTime RakNet::GetTime() {
    using namespace std::chrono;
    return RakNetTime(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RakSleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
