#pragma once
#include <string>

namespace eng {

enum class NetworkReachability { NotReachable, ViaCarrier, ViaLocalArea };

// Facts about the machine the game runs on. Defaults come from the machine where that is cheap
// (system memory, model name); the driver and tests set them to try other devices.
class Device {
public:
    static int systemMemoryMB();
    static void setSystemMemoryMB(int mb);
    // Not queried: a desktop renderer may set it once it knows the card.
    static int graphicsMemoryMB();
    static void setGraphicsMemoryMB(int mb);
    static const std::string& deviceModel();
    static void setDeviceModel(std::string model);

    static NetworkReachability networkReachability();
    static void setNetworkReachability(NetworkReachability r);
    // "NotReachable", "ViaCarrier", "ViaLocalArea"; parse returns false for anything else.
    static const char* reachabilityName(NetworkReachability r);
    static bool parseReachability(const std::string& name, NetworkReachability& out);

    // A desktop has no motor: vibration requests are counted so that tests can see them.
    static void vibrate();
    static int vibrationCount();

    // Back to the machine's own facts and a zero vibration count.
    static void reset();
};

} // namespace eng
