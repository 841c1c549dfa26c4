#pragma once

namespace audio {

// The two stored sound switches. Only the value 1 means on; anything else (0, or a stray
// value from an older build) keeps the sound silent.
bool musicOn(); // music and ambience
bool soundOn(); // every other effect

} // namespace audio
