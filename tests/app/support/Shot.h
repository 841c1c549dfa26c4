/*
 * Decodes an image file into four bytes per pixel, row after row, and counts what it shows; a file
 * that cannot be decoded leaves rgba empty instead of raising an error.
 */
#pragma once
// A screenshot read back for checks on what it shows.
#include <stb/stb_image.h>

#include <filesystem>
#include <set>
#include <vector>

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    static Shot load(const std::filesystem::path& file) {
        Shot s;
        int n = 0;
        if (unsigned char* data = stbi_load(file.string().c_str(), &s.width, &s.height, &n, 4)) {
            s.rgba.assign(data, data + static_cast<std::size_t>(s.width) * s.height * 4);
            stbi_image_free(data);
        }
        return s;
    }
    // Counts the pixels for which pred(r, g, b) holds. x1 and y1 are excluded, and the box must
    // lie inside the picture, as nothing is clipped.
    template <class Pred>
    int count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                n += pred(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    }
    std::size_t distinctColours() const {
        std::set<unsigned> seen;
        for (std::size_t i = 0; i < rgba.size(); i += 4) seen.insert(rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
        return seen.size();
    }
};
