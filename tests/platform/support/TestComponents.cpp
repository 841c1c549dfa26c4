/*
 * Holds the shared journal and registers the test components and asset with the names by which
 * scene data and bound calls reach their fields and operations.
 */
#include "support/TestComponents.h"

namespace enginetest {

std::vector<std::string>& journal() {
    // Built on first use and kept for the whole process, so entries outlive a test unless cleared.
    static std::vector<std::string> j;
    return j;
}

void Recorder::reflect(eng::Fields<Recorder>& f) {
    // Bindings and scene data use these strings, so renaming one breaks them without a compile
    // error.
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

namespace enginetest {
void TestSet::reflect(eng::Fields<TestSet>& f) {
    f.field("prefabs", &TestSet::prefabs).field("weight", &TestSet::weight);
}
ENG_REGISTER_ASSET(TestSet)

void Holder::reflect(eng::Fields<Holder>& f) {
    f.field("target", &Holder::target)
        .field("recorder", &Holder::recorder)
        .field("set", &Holder::set)
        .field("records", &Holder::records)
        .field("offset", &Holder::offset)
        .field("flag", &Holder::flag);
}
ENG_REGISTER_COMPONENT(Holder)
} // namespace enginetest
