/*
 * Reads the player's machine settings from a JSON file into public fields and writes them back.
 * Loading checks the known keys one by one, so a bad value costs that key alone, and the problems
 * are gathered into a single message. Keys it does not recognise are set aside in unknown_ and
 * become the base of what toJson builds, so a load followed by a save carries them over. Saving
 * writes a temporary file first and then renames it over the target.
 */
#include "app/PlayerSettings.h"

#include <cmath>
#include <fstream>
#include <system_error>

#include "platform/util/DataFile.h"

namespace app {

namespace {

using json = nlohmann::json;

void addProblem(std::string& problems, const std::string& text) {
    if (!problems.empty()) problems += "; ";
    problems += text;
}

// An absent key counts as success and leaves both out and present alone. The bounds are inclusive:
// with a minimum of 320, 320 is taken and 319 is refused.
bool readSize(const json& j, const char* key, int min, int max, int& out, bool& present, std::string& problems) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    // 1280.0 is stored as a floating-point number and is refused here, even though its value is
    // whole.
    if (!it->is_number_integer()) {
        addProblem(problems, std::string("\"") + key + "\" must be a whole number");
        return false;
    }
    // Checked in the wider type before narrowing, so 5000000000 is reported as out of range
    // instead of wrapping into an int.
    const auto v = it->get<long long>();
    if (v < min || v > max) {
        addProblem(problems, std::string("\"") + key + "\" must be between " + std::to_string(min) + " and " +
                                 std::to_string(max) + " (is " + std::to_string(v) + ")");
        return false;
    }
    out = static_cast<int>(v);
    present = true;
    return true;
}

bool readBool(const json& j, const char* key, bool& out, bool& present, std::string& problems) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_boolean()) {
        addProblem(problems, std::string("\"") + key + "\" must be true or false");
        return false;
    }
    out = it->get<bool>();
    present = true;
    return true;
}

} // namespace

PlayerSettings::LoadResult PlayerSettings::load(const std::filesystem::path& file, std::string& error) {
    error.clear();
    json j;
    std::string problem;
    switch (eng::readJsonFile(file, j, problem)) {
    case eng::FileRead::Missing: return LoadResult::Missing;
    case eng::FileRead::Bad:
        error = file.string() + ": " + problem;
        return LoadResult::Malformed;
    case eng::FileRead::Ok: break;
    }
    if (!j.is_object()) {
        error = file.string() + ": expected an object of settings";
        return LoadResult::Malformed;
    }
    std::string problems;
    bool ok = readSize(j, "width", kMinWidth, kMaxSize, width, present.width, problems);
    // &= does not short-circuit, so later keys are still read, and their problems reported, after
    // an earlier one fails.
    ok &= readSize(j, "height", kMinHeight, kMaxSize, height, present.height, problems);
    ok &= readBool(j, "fullscreen", fullscreen, present.fullscreen, problems);
    ok &= readBool(j, "vsync", vsync, present.vsync, problems);
    if (auto it = j.find("masterVolume"); it != j.end()) {
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0.0 || it->get<double>() > 1.0) {
            addProblem(problems, "\"masterVolume\" must be a number from 0 to 1");
            ok = false;
        } else {
            masterVolume = it->get<float>();
            present.masterVolume = true;
        }
    }
    // Rebuilt on each load that gets this far. A known key with a bad value is not put here, so
    // the next save replaces it with the field's value.
    unknown_ = json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (k != "width" && k != "height" && k != "fullscreen" && k != "vsync" && k != "masterVolume")
            unknown_[k] = it.value();
    }
    if (!ok) {
        error = file.string() + ": " + problems;
        return LoadResult::Partial;
    }
    return LoadResult::Loaded;
}

json PlayerSettings::toJson() const {
    json j = unknown_;
    j["width"] = width;
    j["height"] = height;
    j["fullscreen"] = fullscreen;
    j["vsync"] = vsync;
    j["masterVolume"] = masterVolume;
    return j;
}

bool PlayerSettings::save(const std::filesystem::path& file, std::string& error) const {
    std::error_code ec;
    // A bare file name has no parent path, and there is then no folder to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        error = file.parent_path().string() + ": cannot create the folder: " + ec.message();
        return false;
    }
    std::filesystem::path temp = file;
    // Appends to the whole name, so a.json becomes a.json.tmp in the same folder and the rename
    // stays within one file system.
    temp += ".tmp";
    {
        // The enclosing block closes the stream before the rename, which Windows can refuse for an
        // open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = temp.string() + ": cannot be written";
            return false;
        }
        out << toJson().dump(2) << '\n';
        // Pushes buffered text out now, so a full disk shows in the stream state tested next.
        out.flush();
        if (!out) {
            error = temp.string() + ": writing failed";
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        error = file.string() + ": cannot replace the settings file: " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace app
