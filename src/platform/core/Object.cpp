/*
 * Gives each object a fresh id and a shared life flag.
 */
#include "platform/core/Object.h"

namespace eng {
namespace {
std::uint64_t nextId = 1;
}

Object::Object() : life_(std::make_shared<Lifetime>()), id_(nextId++) {}
Object::~Object() { life_->alive = false; }

} // namespace eng
