#pragma once
#include <string>

#include "platform/core/Object.h"

namespace eng {

struct TypeInfo;

// A resource record loaded by path (clips, materials, level sets). Shared, never destroyed by
// scene loads.
class Asset : public Object {
public:
    const std::string& path() const { return path_; }
    // Null for an asset made in code (a per-renderer material copy) rather than read from data.
    const TypeInfo* type() const { return type_; }
    // Called once after the record's fields are read (resolve files, derive values).
    virtual void loaded() {}

private:
    friend class Resources;
    friend class TypeRegistry;
    std::string path_;
    const TypeInfo* type_ = nullptr;
};

} // namespace eng
