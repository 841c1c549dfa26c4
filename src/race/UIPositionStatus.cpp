/*
 * Fills the finishing board once, in start(). The place counted by completecheck picks the
 * player's row, rowEntries() assigns a pool entry to each row, and fillRow() copies that entry's
 * name, flag and icon into the widgets. Lists of unequal length are allowed: lookups outside a
 * list give null and the widget concerned is left as it is.
 */
#include "race/UIPositionStatus.h"

#include <algorithm>
#include <string>

#include "platform/core/Log.h"
#include "platform/util/Random.h"
#include "race/completecheck.h"

void UIPositionStatus::reflect(eng::Fields<UIPositionStatus>& f) {
    f.field("positionShow", &UIPositionStatus::positionShow)
        .field("NameText", &UIPositionStatus::NameText)
        .field("CountryFlagImage", &UIPositionStatus::CountryFlagImage)
        .field("PlayerIconImage", &UIPositionStatus::PlayerIconImage)
        .field("All_Names", &UIPositionStatus::All_Names)
        .field("All_Flags", &UIPositionStatus::All_Flags)
        .field("All_Icons", &UIPositionStatus::All_Icons);
}
ENG_REGISTER_COMPONENT(UIPositionStatus)

namespace {

template <class T>
T* at(const std::vector<eng::Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)].get() : nullptr;
}

const std::string* entry(const std::vector<std::string>& pool, int i) {
    return i >= 0 && i < static_cast<int>(pool.size()) ? &pool[static_cast<std::size_t>(i)] : nullptr;
}

} // namespace

// On a board of 5 rows, place 3 gives row 2, place 9 gives row 4 and place 0 gives row 0.
int UIPositionStatus::playerRow(int playerPosNo, int rows) {
    if (rows <= 0 || playerPosNo <= 0) return 0;
    return std::min(playerPosNo, rows) - 1;
}

// For player row 2, 5 rows and first 4 the result is 4, 5, 0, 1, 2. The player's row does not use
// up a rival, and the rows - 1 rivals come from rows entries, so no rival appears twice when first
// lies within 1 to rows.
std::vector<int> UIPositionStatus::rowEntries(int playerRow, int rows, int first) {
    std::vector<int> out;
    int a = first;
    for (int row = 0; row < rows; ++row) {
        if (row == playerRow) {
            out.push_back(0);
            continue;
        }
        out.push_back(a);
        a = a >= rows ? 1 : a + 1;
    }
    return out;
}

void UIPositionStatus::start() {
    // The longest widget list sets the number of rows, so a row that lacks, say, a flag still gets
    // its name.
    const int rows = static_cast<int>(std::max({positionShow.size(), NameText.size(), CountryFlagImage.size(),
                                                PlayerIconImage.size()}));
    if (rows == 0) return;
    // Without a finish line the place is 0, which puts the player on the top row.
    const int place = completecheck::instance ? completecheck::instance->playerPosNo : 0;
    const int r = playerRow(place, rows);
    for (int row = 0; row < rows; ++row)
        if (eng::GameObject* highlight = at(positionShow, row)) highlight->setActive(row == r);

    // Rivals use entries up to and including rows, and entry 0 is the player's, hence one entry
    // more than there are rows.
    const std::size_t needed = static_cast<std::size_t>(rows) + 1;
    if (All_Names.size() < needed || All_Flags.size() < needed || All_Icons.size() < needed)
        eng::Log::warning(gameObject().path() + ": UIPositionStatus needs " + std::to_string(needed) +
                          " entries in All_Names, All_Flags and All_Icons for " + std::to_string(rows) +
                          " rows; rows without an entry keep what they show");
    // Random::range excludes its upper end: the first rival is 1 to rows - 1.
    const std::vector<int> entries = rowEntries(r, rows, eng::Random::range(1, rows));
    for (int row = 0; row < rows; ++row) fillRow(row, entries[static_cast<std::size_t>(row)]);
}

// Each part is looked up on its own, so a missing icon does not keep the name or the flag from
// being set.
void UIPositionStatus::fillRow(int row, int index) {
    if (eng::Text* name = at(NameText, row))
        if (const std::string* s = entry(All_Names, index)) name->text = *s;
    if (eng::Image* flag = at(CountryFlagImage, row))
        if (const std::string* s = entry(All_Flags, index)) flag->sprite = *s;
    if (eng::Image* icon = at(PlayerIconImage, row))
        if (const std::string* s = entry(All_Icons, index)) icon->sprite = *s;
}
