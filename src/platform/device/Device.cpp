/*
 * Keeps the device facts in one object whose member initialisers query the machine for memory and
 * model. The first call to a getter or setter builds it; setters then overwrite single values, and
 * reset() replaces the whole object.
 */
#include "platform/device/Device.h"

#include <fstream>
#include <unistd.h>

namespace eng {

namespace {
int machineMemoryMB() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1; 4096 MB stands in when either number is unusable.
    if (pages <= 0 || pageSize <= 0) return 4096;
    // Widened before multiplying, since the byte count can exceed a 32-bit long. 4194304 pages of
    // 4096 bytes give 16384 MB.
    return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
}

std::string machineModel() {
    std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
    std::string name;
    // If the file cannot be opened, name stays empty and the generic model name is returned.
    if (in) std::getline(in, name);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name.empty() ? std::string("Linux PC") : name;
}

// Constructing one reads the machine, so reset() queries it again.
struct DeviceState {
    int systemMemoryMB = machineMemoryMB();
    int graphicsMemoryMB = 1024;
    std::string model = machineModel();
    NetworkReachability reachability = NetworkReachability::ViaLocalArea;
    int vibrations = 0;
};
DeviceState& state() {
    static DeviceState s;
    return s;
}
} // namespace

int Device::systemMemoryMB() { return state().systemMemoryMB; }
void Device::setSystemMemoryMB(int mb) { state().systemMemoryMB = mb < 0 ? 0 : mb; }
int Device::graphicsMemoryMB() { return state().graphicsMemoryMB; }
void Device::setGraphicsMemoryMB(int mb) { state().graphicsMemoryMB = mb < 0 ? 0 : mb; }
// The reference stays valid after setDeviceModel or reset, but its text changes.
const std::string& Device::deviceModel() { return state().model; }
void Device::setDeviceModel(std::string model) { state().model = std::move(model); }

NetworkReachability Device::networkReachability() { return state().reachability; }
void Device::setNetworkReachability(NetworkReachability r) { state().reachability = r; }

const char* Device::reachabilityName(NetworkReachability r) {
    switch (r) {
    case NetworkReachability::NotReachable: return "NotReachable";
    case NetworkReachability::ViaCarrier: return "ViaCarrier";
    case NetworkReachability::ViaLocalArea: return "ViaLocalArea";
    }
    return "NotReachable";
}

// Compares against reachabilityName, so both directions share one spelling. Case matters, and out
// keeps its value when nothing matches. A new enumerator must be added to this list as well as to
// the switch.
bool Device::parseReachability(const std::string& name, NetworkReachability& out) {
    for (NetworkReachability r : {NetworkReachability::NotReachable, NetworkReachability::ViaCarrier,
                                  NetworkReachability::ViaLocalArea})
        if (name == reachabilityName(r)) {
            out = r;
            return true;
        }
    return false;
}

void Device::vibrate() { ++state().vibrations; }
int Device::vibrationCount() { return state().vibrations; }

void Device::reset() { state() = DeviceState{}; }

} // namespace eng
