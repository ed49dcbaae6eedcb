// Terminal settings of the caller's line: raw mode, speed and format.
#include "platform/linux/line_termios.h"

#include <cstdlib>
#include <iterator>

#include "platform/line_device.h"

namespace {

// Turns the line's speed and format into termios values. Raw mode and format edit a structure the
// caller has fetched and must apply itself; the speed function only returns a code, chosen from
// the fixed table.
struct SpeedCode {
    long rate;
    speed_t code;
};
constexpr SpeedCode kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

}  // namespace

void LineTermiosRaw(termios& t, bool modemLines) {
    cfmakeraw(&t);
    t.c_cflag |= CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS);
    if (modemLines) t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // A read with nothing waiting must not return 0, as it would with VMIN 0, because FdRead takes
    // 0 for a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

speed_t LineTermiosSpeed(long bitsPerSecond) {
    const SpeedCode* best = &kSpeeds[0];
    for (const SpeedCode& s : kSpeeds) {
        // A tie keeps the earlier, slower entry: 14400 is 4800 away from both 9600 and 19200 and
        // gives B9600.
        if (std::labs(s.rate - bitsPerSecond) < std::labs(best->rate - bitsPerSecond)) best = &s;
    }
    return best->code;
}

void LineTermiosFormat(termios& t, unsigned char lineControl) {
    static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
    t.c_cflag |= kSizes[lineControl & kLineWordLength];
    if (lineControl & kLineTwoStopBits) t.c_cflag |= CSTOPB;
    if (lineControl & kLineParityOn) {
        t.c_cflag |= PARENB;
        if (!(lineControl & kLineParityEven)) t.c_cflag |= PARODD;
    }
}
