/*
 * Exercises a key-value store kept in a JSON file, mostly by closing one store and opening another
 * on the same path to see what survived. A save leaves the previous contents beside the file as
 * .bak, works through .tmp files, and an unusable file is renamed with a .corrupt- suffix, so the
 * tests plant, damage or look for these neighbours. Each test has its own temporary directory, and
 * a log capture shows what was reported. Scopes matter here: closing a store saves its pending
 * changes, so the next one must open afterwards.
 */
#include "platform/store/KeyValueStore.h"

#include "platform/core/Log.h"
#include "platform/util/Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using eng::KeyValueStore;
using eng::LogCapture;
using eng::LogLevel;

namespace {

// Comparing bits tells -0 from 0, which compare equal as floats.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// += appends to the name itself, giving prefs.json.bak, where / would name an entry inside
// prefs.json.
fs::path withSuffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream closes on return, so the text is in the file before a store opens it.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Counts only lines at Error level; warnings and notices about recovery do not add to it.
int errorCount(const LogCapture& log) {
    int n = 0;
    for (const auto& line : log.lines()) n += line.level == LogLevel::Error;
    return n;
}

class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name gets a unique ending, so tests running side by side do not share files.
        std::string pattern = (fs::temp_directory_path() / "kvstore-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "prefs.json";
    }
    void TearDown() override {
        std::error_code ec;
        // A test that made the directory read-only may have stopped early, and its files could not
        // be deleted without write permission. The error code keeps a failed clean-up from
        // throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    // Files moved aside from `file` because they could not be used.
    std::vector<fs::path> asideCopies(const fs::path& file) const {
        std::vector<fs::path> found;
        // The match is on the start of the name. Aside copies of the backup begin with
        // prefs.json.bak.corrupt- and are therefore not counted for prefs.json.
        const std::string prefix = file.filename().string() + ".corrupt-";
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
        // Directory iteration has no defined order.
        std::sort(found.begin(), found.end());
        return found;
    }
    // Main file holding Coins 2, last good copy holding Coins 1.
    void saveTwoGenerations() {
        KeyValueStore store(file_);
        store.setInt("Coins", 1);
        store.setString("Car2", "unlocked");
        ASSERT_TRUE(store.flush());
        store.setInt("Coins", 2);
        // The second save turns the first one into the backup. Nothing may be changed after it,
        // since a third save would make Coins 2 the last good copy.
        ASSERT_TRUE(store.flush());
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(KeyValueStoreTest, ValuesOfEveryKindSurviveARestartExactly) {
    const fs::path nested = dir_ / "save" / "deeper" / "prefs.json"; // parents do not exist yet
    // These are values that a text format easily loses: the sign of -0, the smallest and largest
    // magnitudes, and infinities, for which JSON has no number. 16777217 is 2^24 + 1, which a
    // float already holds as 16777216.
    const std::vector<float> floats = {2.0f, 0.1f, 1.0f / 3.0f, -0.0f, 16777217.0f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::lowest(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity()};
    // The last string is given its length, 3 + 1 + 6 = 10 bytes, because it would otherwise end at
    // the zero byte.
    const std::vector<std::string> strings = {"unlocked", "", "quote \" backslash \\ newline \n tab \t",
                                              "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93", std::string("nul\0inside", 10)};
    {
        KeyValueStore store(nested);
        store.setInt("Coins", 1000);
        store.setInt("min", INT_MIN);
        store.setInt("max", INT_MAX);
        for (std::size_t i = 0; i < floats.size(); ++i) store.setFloat("f" + std::to_string(i), floats[i]);
        // NaN is kept out of the list because only its being NaN is checked, not its exact bits.
        store.setFloat("nan", std::numeric_limits<float>::quiet_NaN());
        for (std::size_t i = 0; i < strings.size(); ++i) store.setString("s" + std::to_string(i), strings[i]);
        EXPECT_TRUE(store.dirty());
        // No explicit flush: closing the store saves it.
    }
    KeyValueStore store(nested);
    EXPECT_TRUE(store.loadErrors().empty());
    EXPECT_EQ(store.getInt("Coins"), 1000);
    EXPECT_EQ(store.getInt("min"), INT_MIN);
    EXPECT_EQ(store.getInt("max"), INT_MAX);
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(bits(store.getFloat("f" + std::to_string(i))), bits(floats[i])) << "float " << floats[i];
    EXPECT_TRUE(std::isnan(store.getFloat("nan")));
    for (std::size_t i = 0; i < strings.size(); ++i) EXPECT_EQ(store.getString("s" + std::to_string(i)), strings[i]);
    EXPECT_FALSE(store.dirty());

    // The file is the documented readable JSON.
    const auto doc = nlohmann::json::parse(readFile(nested), nullptr, false);
    // The parser was told not to throw, so bad text gives a discarded value that has to be caught
    // before it is indexed.
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["format"], "skyramp-store");
    EXPECT_EQ(doc["version"], 1);
    // Each value is an object whose single key names its kind, which is how an int and a float of
    // equal value stay apart.
    EXPECT_EQ(doc["values"]["Coins"]["int"], 1000);
    EXPECT_EQ(doc["values"]["f0"]["float"], 2.0);
    EXPECT_EQ(doc["values"]["s0"]["string"], "unlocked");
}

TEST_F(KeyValueStoreTest, ArbitraryFloatBitPatternsRoundTrip) {
    // The fixed seed gives the same bit patterns in every run, so a failure can be repeated.
    std::mt19937 rng(2024);
    std::vector<float> written;
    {
        KeyValueStore store(file_);
        while (written.size() < 3000) {
            const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
            // Skipped patterns are not counted, so the loop still ends with 3000 stored floats,
            // numbered without gaps.
            if (std::isnan(f)) continue;
            store.setFloat("f" + std::to_string(written.size()), f);
            written.push_back(f);
        }
    }
    KeyValueStore store(file_);
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(bits(store.getFloat("f" + std::to_string(i))), bits(written[i])) << "float " << written[i];
}

TEST_F(KeyValueStoreTest, ReadingAnotherKindGivesTheReadersDefault) {
    // The optional lets the loop close the store and open it again under the same name.
    std::optional<KeyValueStore> store(std::in_place, file_);
    store->setInt("ModeIs", 3);
    store->setFloat("traffic", 2.0f);
    store->setString("Car2", "unlocked");
    for (int pass = 0; pass < 2; ++pass) { // in this run, then after a restart
        SCOPED_TRACE(pass == 0 ? "same run" : "after restart");
        const KeyValueStore& s = *store;
        // Nothing is converted between kinds: the stored 3 comes back neither as text nor as 3.0,
        // only as the default passed in.
        EXPECT_EQ(s.getString("ModeIs", "def"), "def");
        EXPECT_EQ(s.getFloat("ModeIs", 7.5f), 7.5f);
        EXPECT_EQ(s.getInt("traffic", 9), 9);
        EXPECT_EQ(s.getString("traffic"), "");
        EXPECT_EQ(s.getInt("Car2", 1), 1);
        EXPECT_EQ(s.getFloat("Car2"), 0.f);
        EXPECT_EQ(s.getInt("absent", 1), 1);
        EXPECT_EQ(s.getInt("absent"), 0);
        EXPECT_TRUE(s.hasKey("ModeIs") && s.hasKey("traffic") && s.hasKey("Car2"));
        EXPECT_FALSE(s.hasKey("absent"));
        // Closing writes the file, and the new store then reads it for the second pass.
        store.reset();
        store.emplace(file_);
    }
    // Writing another kind replaces the value and its kind.
    store->setString("ModeIs", "five");
    EXPECT_EQ(store->getInt("ModeIs", -1), -1);
    EXPECT_EQ(store->getString("ModeIs"), "five");
}

TEST_F(KeyValueStoreTest, OnlyRealChangesMakeItDirtyAndDeletionsPersist) {
    {
        KeyValueStore store(file_);
        store.setInt("Coins", 5);
        store.setInt("cash", 6);
        store.setFloat("zero", 0.f);
        ASSERT_TRUE(store.flush());
        store.setInt("Coins", 5);
        store.setFloat("zero", 0.f);
        EXPECT_FALSE(store.dirty()) << "rewriting the held value must not cost a disk write";
        // The two zeros compare equal, so a plain float comparison would miss this change and the
        // sign would be lost on disk.
        store.setFloat("zero", -0.f);
        EXPECT_TRUE(store.dirty()) << "-0 is a different stored value";
        store.deleteKey("cash");
        // Deleting a key that is not there is allowed and does nothing to the others.
        store.deleteKey("never-there");
    }
    {
        KeyValueStore store(file_);
        EXPECT_EQ(store.getInt("Coins"), 5);
        EXPECT_FALSE(store.hasKey("cash"));
        // The default is positive, so a set sign bit can only come from the stored -0.
        EXPECT_TRUE(std::signbit(store.getFloat("zero", 1.f)));
        store.deleteAll();
        EXPECT_FALSE(store.hasKey("Coins"));
    }
    KeyValueStore store(file_);
    EXPECT_FALSE(store.hasKey("Coins"));
    EXPECT_TRUE(store.loadErrors().empty());
}

// content replaces the main file, and problem is a fragment that the reported error has to
// contain.
struct CorruptCase {
    const char* name;
    std::string content;
    const char* problem; // expected in the error
};

TEST_F(KeyValueStoreTest, UnusableFileIsMovedAsideAndTheLastGoodCopyLoaded) {
    // The text stops right after "values":, so each case supplies the value and the closing
    // braces. Adding []} gives a complete document whose values are an array.
    const std::string header = R"({"format":"skyramp-store","version":1,"values":)";
    // The number cases sit just past different limits: 4294967296 is 2^32 and would become 0 if
    // cut to 32 bits, 1e300 fits a double but not a float, and 1e400 does not fit a double either.
    const std::vector<CorruptCase> cases = {
        {"garbage", "\x01\x02 not json at all", "JSON parse error at byte 1"},
        {"empty", "", "JSON parse error at byte"},
        {"truncated", header + R"({"Coins":{"int":10},"Car2":{"str)", "JSON parse error at byte"},
        {"array", "[1,2,3]", "not an object"},
        {"wrong format", R"({"format":"other","version":1,"values":{}})", "\"format\""},
        {"newer version", R"({"format":"skyramp-store","version":2,"values":{}})", "\"version\" 2"},
        {"values not object", header + "[]}", "\"values\""},
        {"int holds text", header + R"({"Car2":{"string":"x"},"Coins":{"int":"lots"}}})", "key \"Coins\""},
        {"int too big", header + R"({"Coins":{"int":4294967296}}})", "key \"Coins\": int out of 32-bit range"},
        {"float too big", header + R"({"traffic":{"float":1e300}}})", "key \"traffic\""},
        {"unknown kind", header + R"({"Coins":{"double":1.5}}})", "key \"Coins\""},
        {"two kinds", header + R"({"Coins":{"int":1,"string":"1"}}})", "key \"Coins\""},
        {"beyond double range", header + R"({"Coins":{"float":1e400}}})", "number overflow"},
        {"nested too deep", header + R"({"Coins":{"int":)" + std::string(100000, '[') + "}}}", "nested deeper than 256"},
        {"bad UTF-8 quoted", header + "{\"Co\xff\xfeins\":{\"int\":1}}}", "JSON parse error at byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Must come before the damage: it leaves Coins 2 in the main file and Coins 1 in the
        // backup. Reading 1 later proves that the backup was used.
        saveTwoGenerations();
        writeFile(file_, c.content);

        LogCapture log;
        {
            KeyValueStore store(file_);
            // An assertion, not an expectation, because the next line takes the first element.
            ASSERT_EQ(store.loadErrors().size(), 1u);
            const std::string& error = store.loadErrors()[0];
            // One case puts the bytes FF and FE into a key, and an error that quotes the file must
            // not pass them on.
            EXPECT_TRUE(eng::isValidUtf8(error)) << error;
            EXPECT_NE(error.find(file_.string()), std::string::npos) << error;
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
            EXPECT_NE(error.find("last good copy"), std::string::npos) << error;
            // One damaged file gives one error, with the same text in the log and in loadErrors().
            EXPECT_EQ(errorCount(log), 1);
            EXPECT_TRUE(log.contains(error));
            // The previous good generation, whole.
            EXPECT_EQ(store.getInt("Coins"), 1);
            EXPECT_EQ(store.getString("Car2"), "unlocked");
            // The unusable file is kept byte for byte.
            const auto aside = asideCopies(file_);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readFile(aside[0]), c.content);
            EXPECT_NE(error.find(aside[0].string()), std::string::npos) << error;
        }
        // The recovered values were put back in place.
        KeyValueStore again(file_);
        // No value was set after the recovery, so the readable main file comes from the recovery
        // itself.
        EXPECT_TRUE(again.loadErrors().empty());
        EXPECT_EQ(again.getInt("Coins"), 1);
    }
}

TEST_F(KeyValueStoreTest, WithoutAGoodCopyItStartsEmptyAndNeverOverwritesAsideFiles) {
    // Main file bad, no last good copy.
    writeFile(file_, "{\"format\":");
    {
        LogCapture log;
        KeyValueStore store(file_);
        ASSERT_EQ(store.loadErrors().size(), 1u);
        EXPECT_NE(store.loadErrors()[0].find("no last good copy"), std::string::npos) << store.loadErrors()[0];
        EXPECT_FALSE(store.hasKey("Coins"));
        // Closing the store at the end of this block saves a good main file, which the next step
        // overwrites.
        store.setInt("Coins", 3);
    }
    // Main file and last good copy both bad: both are kept aside, and the earlier aside file of
    // the main file (very likely with the same time stamp) survives.
    writeFile(file_, "second bad main");
    // Written after the first store has closed, so both of the places a store can load from are
    // bad at once.
    writeFile(withSuffix(file_, ".bak"), "bad backup");
    {
        LogCapture log;
        KeyValueStore store(file_);
        ASSERT_EQ(store.loadErrors().size(), 1u);
        const std::string& error = store.loadErrors()[0];
        // Both failures are told in a single error, which has to name the backup too.
        EXPECT_NE(error.find(withSuffix(file_, ".bak").string()), std::string::npos) << error;
        EXPECT_NE(error.find("starting empty"), std::string::npos) << error;
        EXPECT_EQ(errorCount(log), 1);
        EXPECT_FALSE(store.hasKey("Coins"));
    }
    std::vector<std::string> mainAside;
    for (const auto& path : asideCopies(file_)) mainAside.push_back(readFile(path));
    // The copies are compared by content, not by name. Sorting makes the order fixed: the letter s
    // comes before an opening brace.
    std::sort(mainAside.begin(), mainAside.end());
    EXPECT_EQ(mainAside, (std::vector<std::string>{"second bad main", "{\"format\":"}));
    const auto bakAside = asideCopies(withSuffix(file_, ".bak"));
    ASSERT_EQ(bakAside.size(), 1u);
    EXPECT_EQ(readFile(bakAside[0]), "bad backup");
}

TEST_F(KeyValueStoreTest, LeftoversOfAnInterruptedSaveAreIgnoredAndRemoved) {
    // The three closing braces are missing, as if the write had stopped partway.
    const std::string halfWritten = R"({"format":"skyramp-store","version":1,"values":{"Coins":{"int":99)";
    // No main file: the leftover is not trusted, even though it might parse.
    writeFile(withSuffix(file_, ".tmp"), R"({"format":"skyramp-store","version":1,"values":{"Coins":{"int":99}}})");
    {
        LogCapture log;
        KeyValueStore store(file_);
        EXPECT_TRUE(store.loadErrors().empty());
        EXPECT_EQ(errorCount(log), 0);
        EXPECT_FALSE(store.hasKey("Coins"));
        EXPECT_FALSE(fs::exists(withSuffix(file_, ".tmp")));
        // Saved on closing, this gives the second half a valid main file for the leftovers to lie
        // beside.
        store.setInt("Coins", 7);
    }
    writeFile(withSuffix(file_, ".tmp"), halfWritten);
    writeFile(withSuffix(file_, ".bak.tmp"), halfWritten);
    LogCapture log;
    KeyValueStore store(file_);
    EXPECT_TRUE(store.loadErrors().empty());
    EXPECT_EQ(store.getInt("Coins"), 7);
    EXPECT_FALSE(fs::exists(withSuffix(file_, ".tmp")));
    EXPECT_FALSE(fs::exists(withSuffix(file_, ".bak.tmp")));
    // Unfinished files are simply deleted. Only files that stood in a real place are kept aside.
    EXPECT_TRUE(asideCopies(file_).empty());
}

TEST_F(KeyValueStoreTest, AMissingMainFileFallsBackToTheLastGoodCopy) {
    saveTwoGenerations();
    fs::remove(file_);
    LogCapture log;
    KeyValueStore store(file_);
    // Falling back because the file is missing is logged but is not a load error, unlike falling
    // back from a damaged one.
    EXPECT_TRUE(store.loadErrors().empty());
    EXPECT_EQ(store.getInt("Coins"), 1);
    EXPECT_TRUE(log.contains(withSuffix(file_, ".bak").string()));
    // No value was set in this store, yet after a flush the main file has to exist again.
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(fs::exists(file_));
}

TEST_F(KeyValueStoreTest, InvalidUtf8IsStoredTheSameWayItIsReadBack) {
    LogCapture log;
    std::string inSession;
    {
        KeyValueStore store(file_);
        // FF cannot occur in UTF-8, and C3 opens a two-byte sequence that never continues. Each is
        // replaced by U+FFFD, the bytes EF BF BD, so two bad bytes give two replacements.
        store.setString("name", "ab\xFF\xC3");
        store.setInt("bad\xFEkey", 4);
        // Read before the save, to show that the replacement is already visible in the running
        // session and not only after a restart.
        inSession = store.getString("name");
        EXPECT_TRUE(store.flush());
    }
    EXPECT_EQ(inSession, "ab\xEF\xBF\xBD\xEF\xBF\xBD");
    KeyValueStore store(file_);
    EXPECT_TRUE(store.loadErrors().empty());
    EXPECT_EQ(store.getString("name"), inSession);
    // Keys are repaired in the same way as values.
    EXPECT_EQ(store.getInt("bad\xEF\xBF\xBDkey"), 4);
}

TEST_F(KeyValueStoreTest, InMemoryStoreTouchesNoFile) {
    // Without a path there is nothing to write, yet flush() succeeds and clears the dirty state,
    // so callers need no special case.
    KeyValueStore store;
    store.setInt("Coins", 1);
    EXPECT_TRUE(store.flush());
    EXPECT_FALSE(store.dirty());
    EXPECT_EQ(store.getInt("Coins"), 1);
    EXPECT_TRUE(store.file().empty());
}

// Each generation rewrites every key; a coherent store has all of them from one generation.
constexpr int kKeys = 40;

// Every value is computed from the generation and the key number, so a reader can work out what it
// should find. For generation 2 and k 3, i3 is 2 * 40 + 3 = 83, f3 is 2.75 and s3 is five letters
// a followed by 3. Steps of 0.25 are exact in a float, so equality can be tested.
void writeGeneration(KeyValueStore& store, int generation) {
    store.setInt("generation", generation);
    for (int k = 0; k < kKeys; ++k) {
        const std::string n = std::to_string(k);
        store.setInt("i" + n, generation * kKeys + k);
        store.setFloat("f" + n, static_cast<float>(generation) + 0.25f * static_cast<float>(k));
        // Lengths change, so a torn file would also show up as a size mismatch.
        store.setString("s" + n, std::string(static_cast<std::size_t>(generation % 37 + k), 'a') + n);
    }
}

// Recomputes all values from the stored generation, so a mix of two saves fails on some key. The
// default of -1 makes a missing key fail too. The generation is returned so that callers can
// compare ages.
int expectCoherent(const KeyValueStore& store) {
    const int generation = store.getInt("generation", -1);
    EXPECT_GE(generation, 0);
    for (int k = 0; k < kKeys; ++k) {
        const std::string n = std::to_string(k);
        EXPECT_EQ(store.getInt("i" + n, -1), generation * kKeys + k) << "key i" << n;
        EXPECT_EQ(store.getFloat("f" + n, -1.f), static_cast<float>(generation) + 0.25f * static_cast<float>(k));
        EXPECT_EQ(store.getString("s" + n), std::string(static_cast<std::size_t>(generation % 37 + k), 'a') + n);
    }
    return generation;
}

TEST_F(KeyValueStoreTest, AProcessKilledWhileSavingLeavesTheOldOrTheNewStore) {
    {
        KeyValueStore store(file_);
        // The first child thus finds a complete store, and any kill leaves at least this
        // generation to return to.
        writeGeneration(store, 0);
        ASSERT_TRUE(store.flush());
    }
    LogCapture log; // leftover removals are reported; keep them out of the test output
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> delayMicroseconds(0, 3000);
    int last = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child stays in its loop until it is killed, so it never reaches the parent's checks
        // or the clean-up of the shared directory.
        if (child == 0) {
            ::close(pipeFds[0]);
            KeyValueStore store(file_);
            int generation = store.getInt("generation");
            for (;;) {
                writeGeneration(store, ++generation);
                // Only a save that reported success is announced through the pipe.
                if (store.flush()) {
                    const char done = 1;
                    [[maybe_unused]] auto n = ::write(pipeFds[1], &done, 1);
                }
            }
        }
        ::close(pipeFds[1]);
        // Every third round lets at least one save finish, so the rounds do make progress even
        // on a slow disk; the others may also hit the load or the first save.
        if (round % 3 == 0) {
            char done = 0;
            // Blocks until the child has finished a save. The parent closed its own write end
            // first, so if the child died early this would return 0 and fail instead of hanging.
            ASSERT_EQ(::read(pipeFds[0], &done, 1), 1);
        }
        ::usleep(static_cast<useconds_t>(delayMicroseconds(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is gone before its files are opened here, and leaves no
        // zombie process behind.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipeFds[0]);
        // A child that crashed or exited by itself would prove nothing about being interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        KeyValueStore fresh(file_);
        EXPECT_TRUE(fresh.loadErrors().empty());
        const int generation = expectCoherent(fresh);
        // The store may be newer than the last one seen, but never older.
        EXPECT_GE(generation, last) << "a finished save was lost";
        last = generation;
        // A kill before the first finished save can leave no backup. When there is one, it is
        // opened as a store of its own and must be whole and no newer than the main file.
        if (fs::exists(withSuffix(file_, ".bak"))) {
            KeyValueStore backup(withSuffix(file_, ".bak"));
            EXPECT_TRUE(backup.loadErrors().empty());
            EXPECT_LE(expectCoherent(backup), generation);
        }
        // Later rounds would build on the broken store and only repeat the failure.
        if (HasFailure()) break;
    }
    // Guards against a run in which every child died before saving anything.
    EXPECT_GT(last, 0);
    EXPECT_EQ(errorCount(log), 0);
}

// block is applied after the store has been opened and unblock before the last retry; both receive
// the test directory.
struct FlushFailureCase {
    const char* name;
    fs::path file;                        // relative to the test directory
    std::function<void(const fs::path&)> block;   // puts an obstacle in the way of the save
    std::function<void(const fs::path&)> unblock;
};

TEST_F(KeyValueStoreTest, AFailedSaveReportsFalseLogsAndIsRetried) {
    // In the first case the directory meant to hold the file is itself a file. In the second the
    // file's name is taken by a directory with something in it, which a rename cannot replace.
    const std::vector<FlushFailureCase> cases = {
        {"parent turned into a file", "sub/prefs.json",
         [](const fs::path& dir) {
             fs::remove_all(dir / "sub");
             writeFile(dir / "sub", "x");
         },
         [](const fs::path& dir) { fs::remove(dir / "sub"); }},
        {"target turned into a directory", "prefs.json",
         [](const fs::path& dir) { fs::create_directories(dir / "prefs.json" / "inside"); },
         [](const fs::path& dir) { fs::remove_all(dir / "prefs.json"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path file = dir_ / c.file;
        // Opened before the obstacle is put in place, so loading succeeds and only the save fails.
        KeyValueStore store(file);
        c.block(dir_);
        LogCapture log;
        store.setInt("Coins", 42);
        EXPECT_FALSE(store.flush());
        // The change stays pending after the failure, which is what makes a later flush try again.
        EXPECT_TRUE(store.dirty());
        EXPECT_EQ(errorCount(log), 1);
        EXPECT_TRUE(log.contains(file.string()));
        EXPECT_EQ(store.getInt("Coins"), 42);
        EXPECT_FALSE(store.flush()); // retried next frame, without repeating the same error
        EXPECT_EQ(errorCount(log), 1);
        // A failed save must not leave its half-finished file behind.
        EXPECT_FALSE(fs::exists(withSuffix(file, ".tmp")));

        c.unblock(dir_);
        EXPECT_TRUE(store.flush());
        EXPECT_FALSE(store.dirty());
        KeyValueStore reloaded(file);
        EXPECT_EQ(reloaded.getInt("Coins"), 42);
    }
}

TEST_F(KeyValueStoreTest, AnUnreadableEntryInThePlaceOfTheFileIsMovedAsideNotReplaced) {
    // A directory in the file's place cannot be read as a file, and the entry inside shows later
    // whether it was kept whole.
    fs::create_directories(file_ / "inside");
    LogCapture log;
    {
        KeyValueStore store(file_);
        ASSERT_EQ(store.loadErrors().size(), 1u);
        EXPECT_NE(store.loadErrors()[0].find("cannot be read"), std::string::npos) << store.loadErrors()[0];
        store.setInt("Coins", 1);
        // Succeeds because the directory was moved out of the way while loading.
        EXPECT_TRUE(store.flush());
    }
    const auto aside = asideCopies(file_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::exists(aside[0] / "inside"));
    EXPECT_EQ(KeyValueStore(file_).getInt("Coins"), 1);
}

// What stands in the file's place is not read at all: start-up neither hangs on a FIFO nor reads
// a device or a huge file until memory runs out. It is moved aside and the last good copy used.
TEST_F(KeyValueStoreTest, SomethingOtherThanAPlainFileOfSaneSizeIsMovedAsideUnread) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* problem;
    };
    // Opening a FIFO for reading can wait forever for a writer, and /dev/zero never ends. The last
    // file is one byte over the limit, 64 * 1048576 + 1 = 67108865, and starts with valid JSON, so
    // only its size is wrong.
    const Case cases[] = {
        {"FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, "a FIFO"},
        {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "a character device"},
        {"larger than 64 MiB", [](const fs::path& f) { writeFile(f, "{}"); fs::resize_file(f, (std::uintmax_t(64) << 20) + 1); },
         "larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saveTwoGenerations();
        // Making a FIFO or a link fails if the name is already taken, so the good main file goes
        // first.
        fs::remove(file_);
        c.make(file_);
        LogCapture log;
        {
            KeyValueStore store(file_);
            ASSERT_EQ(store.loadErrors().size(), 1u);
            const std::string& error = store.loadErrors()[0];
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
            EXPECT_NE(error.find("last good copy"), std::string::npos) << error;
            EXPECT_EQ(store.getInt("Coins"), 1);
            const auto aside = asideCopies(file_);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_NE(error.find(aside[0].string()), std::string::npos) << error;
        }
        EXPECT_TRUE(KeyValueStore(file_).loadErrors().empty());
        // symlink_status looks at the entry itself, so a link left in place would be noticed even
        // if it led to a plain file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
    }
}

TEST_F(KeyValueStoreTest, AReadOnlyDirectoryMakesTheSaveFail) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
    KeyValueStore store(file_);
    store.setInt("Coins", 1);
    ASSERT_TRUE(store.flush());
    // The owner may still list and enter the directory but not create or rename files in it, and a
    // save needs both.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    LogCapture log;
    store.setInt("Coins", 2);
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.dirty());
    EXPECT_TRUE(log.contains(file_.string()));
    EXPECT_EQ(errorCount(log), 1);
    // Write access has to come back before the retry, which then saves the change that stayed
    // pending.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(KeyValueStore(file_).getInt("Coins"), 2);
}

} // namespace
