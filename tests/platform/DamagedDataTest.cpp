// Damaged scenes, prefabs and records: each gives one clear error naming the file, where in it
// and what is wrong, in valid UTF-8, and the scene that was loaded stays.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/util/DataFile.h"
#include "platform/util/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Creates the folders first, because an ofstream does not. Binary mode keeps the bytes as given,
// including those that are not text.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Joins text without checking it, so a case can pass in broken JSON. The object is the first in
// the list, hence the /objects/0 in the expected locations.
std::string objects(const std::string& object) { return R"({"objects": [)" + object + "]}"; }

std::string prefabWith(const std::string& component) {
    return R"({"object": {"name": "Thing", "components": [)" + component + "]}}";
}

// Starts each test with a good scene loaded from a temporary asset folder, so a failed load can be
// seen to leave that scene in place.
class DamagedDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "damaged-data-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        assets_ = pattern;
        write(assets_ / "scenes" / "Good.json", objects(R"({"name": "Kept"})"));
        eng::Engine::Config c;
        c.assetDir = assets_;
        engine_ = std::make_unique<eng::Engine>(c);
        ASSERT_TRUE(engine_->loadSceneNow("Good"));
    }
    void TearDown() override {
        // The engine goes before the files it was reading. The error_code form of remove_all keeps
        // a failed clean-up from throwing out of TearDown.
        engine_.reset();
        std::error_code ec;
        fs::remove_all(assets_, ec);
    }
    fs::path assets_;
    std::unique_ptr<eng::Engine> engine_;
};

TEST_F(DamagedDataTest, EachDamagedSceneOrPrefabGetsOneClearError) {
    // Longer than the 255 bytes a single part of a resource path may have.
    const std::string longName(300, 'x');
    struct Case {
        const char* name;
        std::string scene;                               // the scene "Damaged"
        std::function<void(const fs::path& res)> extra;  // files under resources/
        std::string file, location, problem;             // expected in the error
    };
    // Returns a function that writes the prefab later, once the loop has cleared the previous
    // case's files. The text is captured by value because the argument is gone by then.
    auto prefab = [](std::string component) {
        return [component](const fs::path& res) { write(res / "Thing.json", prefabWith(component)); };
    };
    const std::string usesThing = objects(R"({"prefab": "Thing"})");
    // The stage that fails decides how exact the location is. 1e400 does not fit a double and
    // fails in parsing, while 1e39 fits a double but not a float, so it fails at a field whose
    // path is known. Layer 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits. An
    // empty location is found in any text, so it checks nothing.
    const Case cases[] = {
        {"number beyond double range", objects(R"({"name": "a", "position": [1e400, 0, 0]})"), nullptr, "Damaged.json", "",
         "number overflow"},
        {"nested too deep", objects(std::string(100000, '[')), nullptr, "Damaged.json", "byte", "nested deeper than 256"},
        {"bytes that are not UTF-8", objects("{\"name\": \"a\xff\xfe\"}"), nullptr, "Damaged.json", "byte", "not valid JSON"},
        {"layer beyond 32 bits", objects(R"({"name": "a", "layer": 4294967297})"), nullptr, "Damaged.json",
         "/objects/0/layer", "out of range"},
        {"zero scale", objects(R"({"name": "a", "scale": [1, 0, 1]})"), nullptr, "Damaged.json", "/objects/0/scale",
         "must not be 0"},
        {"float field beyond float range", objects(R"({"name": "a", "position": [1e39, 0, 0]})"), nullptr, "Damaged.json",
         "/objects/0/position", "out of range for a 32-bit float"},
        {"mass 0", usesThing, prefab(R"({"type": "Rigidbody", "fields": {"mass": 0}})"), "Thing.json",
         "/object/components/0/fields/mass", "Rigidbody.mass: must be above 0"},
        {"mass -1", usesThing, prefab(R"({"type": "Rigidbody", "fields": {"mass": -1}})"), "Thing.json",
         "/object/components/0/fields/mass", "must be above 0"},
        {"mass 1e39", usesThing, prefab(R"({"type": "Rigidbody", "fields": {"mass": 1e39}})"), "Thing.json",
         "/object/components/0/fields/mass", "out of range for a 32-bit float"},
        {"negative box size", usesThing, prefab(R"({"type": "BoxCollider", "fields": {"size": [1, -2, 1]}})"), "Thing.json",
         "/fields/size", "BoxCollider.size: must not be negative"},
        {"negative sphere radius", usesThing, prefab(R"({"type": "SphereCollider", "fields": {"radius": -0.5}})"),
         "Thing.json", "/fields/radius", "must not be negative"},
        {"negative gears", usesThing, prefab(R"({"type": "VehicleController", "fields": {"totalGears": -5}})"), "Thing.json",
         "/fields/totalGears", "VehicleController.totalGears: must be 1 or more"},
        {"prefab name part over 255 bytes", objects(R"({"prefab": ")" + longName + R"("})"), nullptr, longName,
         "", "not a valid resource path"},
        {"scene part that is a FIFO", R"({"include": ["Part"], "objects": []})",
         [this](const fs::path&) { ASSERT_EQ(::mkfifo((assets_ / "scenes" / "Part.json").c_str(), 0644), 0); }, "Part.json",
         "", "a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the last case left: its prefab would otherwise be found again, and mkfifo
        // fails if Part.json already exists.
        fs::remove_all(assets_ / "resources");
        fs::remove(assets_ / "scenes" / "Part.json");
        write(assets_ / "scenes" / "Damaged.json", c.scene);
        if (c.extra) c.extra(assets_ / "resources");
        // A fresh engine: resources are cached for the life of one.
        engine_.reset();
        eng::Engine::Config config;
        config.assetDir = assets_;
        engine_ = std::make_unique<eng::Engine>(config);
        // Loaded before the capture starts, so the log holds only what the damaged scene causes.
        ASSERT_TRUE(engine_->loadSceneNow("Good"));

        eng::LogCapture log;
        EXPECT_FALSE(engine_->loadSceneNow("Damaged"));
        const std::string& error = engine_->lastLoadError();
        // One case holds bytes that are not UTF-8, and they must not reach the message unchanged.
        EXPECT_TRUE(eng::isValidUtf8(error)) << error;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.location), std::string::npos) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        // A fault deep inside a prefab must be logged once, not again by each level that passes
        // the failure on.
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_NE(engine_->scene().find("Kept"), nullptr);
    }
}

// A level set is such a record: one with a number past double range must not stop the game.
TEST_F(DamagedDataTest, ADamagedRecordIsReportedAndNotLoaded) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"type": "TestSet", "fields": {"weight": 1e400}})", "number overflow"},
        {R"({"type": "TestSet", "fields": {"weight": 1e39}})", "out of range for a 32-bit float"},
    };
    int n = 0;
    for (const auto& [text, problem] : cases) {
        // A new name for each case, because this test keeps one engine and resources are cached
        // for its lifetime.
        const std::string name = "Set" + std::to_string(n++);
        write(assets_ / "resources" / (name + ".json"), text);
        eng::LogCapture log;
        EXPECT_EQ(engine_->resources().load(name), nullptr);
        // Fatal on purpose: the checks below index the first line, which must exist.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find(name + ".json"), std::string::npos) << log.lines()[0].text;
        EXPECT_NE(log.lines()[0].text.find(problem), std::string::npos) << log.lines()[0].text;
    }
}

TEST_F(DamagedDataTest, SceneAndResourceNamesTheFileSystemRefusesAreReportedNotThrown) {
    const std::string longName(300, 'y');
    EXPECT_FALSE(engine_->loadSceneNow(longName));
    EXPECT_NE(engine_->lastLoadError().find("not a scene name"), std::string::npos) << engine_->lastLoadError();
    // Each part within the limit, the file name with its extension past it.
    const std::string nearLimit(250, 'z');
    // std::filesystem calls without an error_code throw when the system refuses a name as too
    // long, so exists() has to turn that into a plain false.
    EXPECT_FALSE(engine_->resources().exists(longName));
    EXPECT_FALSE(engine_->resources().exists(nearLimit));
    eng::LogCapture log;
    EXPECT_EQ(engine_->resources().load(nearLimit + "/" + nearLimit), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
}

// The nesting check skips strings whole: brackets inside them do not count, an escaped quote
// does not end them, an escaped backslash before the quote does.
TEST(JsonDepthCheck, BracketsCountOnlyOutsideStrings) {
    // More brackets than the limit of 256, so whether they are counted decides the result.
    const std::string deep(300, '[');
    // Offsets count from 0, so in bare brackets the 257th, the first too many, is at 256. In the
    // third case the leading bracket counts as one and the string closes at byte 5, so the run
    // starts at 6 and its 256th bracket is at 261 = 5 + 256. In the fourth, 5 bytes, 300 brackets
    // inside the string and 2 more bytes come before the run that counts. A string that never
    // closes hides everything after it.
    const struct {
        std::string text;
        std::optional<std::size_t> at; // byte of the bracket past the limit
    } cases[] = {
        {"[\"" + deep + "\"]", std::nullopt},
        {"[\"a\\\"" + deep + "\"]", std::nullopt},
        {"[\"a\\\\\"" + deep, 5 + 256},
        {"\"\\\\\\\"" + deep + "\"," + deep, 5 + 300 + 2 + 256},
        {"[\"" + deep, std::nullopt},
        {deep, 256},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::tooDeep(c.text), c.at) << c.text.substr(0, 12);
}

// Two readers sit behind parseJson: a quick one for well-formed documents and the checking one,
// which gives every problem its text and byte. Whatever the quick one takes must read exactly as
// the checking one reads it (the same kinds of number, too), and whatever the checking one
// refuses must stay refused.
bool sameJson(const nlohmann::json& a, const nlohmann::json& b) {
    // The == of nlohmann::json treats 1 and 1.0 as equal, so the types are compared first, at
    // every level.
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // Objects keep their keys sorted, so walking both in step pairs equal keys whatever their
        // order in the text.
        for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
            if (it.key() != jt.key() || !sameJson(*it, *jt)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i])) return false;
        return true;
    }
    // Compares bits because == on doubles takes -0.0 and 0.0 as equal, and a lost sign would go
    // unnoticed.
    if (a.is_number_float()) return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    return a == b;
}

TEST(JsonParse, EveryDocumentReadsAsTheCheckingParserReadsIt) {
    // The two sides of the depth limit: 256 levels are read, 257 are refused.
    const std::string nested256 = std::string(256, '[') + std::string(256, ']');
    const std::string nested257 = std::string(257, '[') + std::string(257, ']');
    // The comments only group the texts: what is expected of each comes from nlohmann's own parser
    // in the loop below. The text with a NUL byte is given its length, since a string built from
    // the bare literal would end before it.
    const std::string documents[] = {
        // taken by both
        R"({"b": [1, -1, 0, -0, -0.0, 0.5, -0e0, 1e-400, 2.5E+3, 9223372036854775807, 18446744073709551615]})",
        R"([18446744073709551616, -9223372036854775809, 123456789012345678901234567890])", // past 64 bits: doubles
        R"({"a": 1, "a": "last"})", // repeated key
        R"(["\u00e9\"\\\/\b\f\n\r\t", "\ud83d\ude00", "h\u00e9", "\u0000", "caf\u00c3"])",
        "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]",
        "\xEF\xBB\xBF{\"bom\": true}",
        " \t\r\n{\"x\": null, \"y\": false, \"z\": true, \"e\": {}, \"l\": []} \n",
        "42", "\"text\"", "-0", "2026-01-05", "\"2026-01-05\"",
        nested256,
        // refused by both
        "", "{} {}", "[1,]", "{\"a\" 1}", "1e400", "-", "01", "[\"\\ud800\"]", "[\"\\udc00\"]", "[\"\\ud800\\u0041\"]",
        "[\"\xc3\"]", "[\"\xed\xa0\x80\"]", "[\"a\tb\"]", std::string("[1]\0", 4), "[1] x", "{\"a\":1", "nul", "// c\n1",
        nested257,
    };
    for (const std::string& text : documents) {
        nlohmann::json expected;
        bool expectOk = true;
        try {
            expected = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception&) {
            expectOk = false;
        }
        // nlohmann's parser has no depth limit and accepts this text, so the expectation is set by
        // hand.
        if (text == nested257) expectOk = false; // the depth limit
        nlohmann::json got;
        std::string problem;
        std::optional<std::size_t> byte;
        const bool ok = eng::parseJson(text, got, problem, &byte);
        // Both outcomes are checked: an accepted text must give the same value, and a refused one
        // must come with a reason.
        ASSERT_EQ(ok, expectOk) << text.substr(0, 60) << ": " << problem;
        if (ok) EXPECT_TRUE(sameJson(got, expected)) << text.substr(0, 60) << " read as " << got.dump();
        else EXPECT_FALSE(problem.empty()) << text.substr(0, 60);
    }
}

} // namespace
