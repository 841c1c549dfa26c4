#include "support/TestComponents.h"

namespace enginetest {

std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

void Recorder::reflect(eng::Fields<Recorder>& f) {
    f.field("label", &Recorder::label)
        .field("count", &Recorder::count)
        .field("target", &Recorder::target)
        .field("peer", &Recorder::peer)
        .field("list", &Recorder::list)
        .op("ping", &Recorder::ping)
        .op("add", &Recorder::add)
        .op("twice", &Recorder::twice);
}
ENG_REGISTER_COMPONENT(Recorder)

} // namespace enginetest
