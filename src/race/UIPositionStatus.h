#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

// The position board shown after a mode 4 race. On its first frame it puts the player (entry 0 of
// the pool) on the row of the finishing place and fills the other rows, top to bottom, with
// made-up rivals taken in turn from a random entry of the pool, wrapping round within entries 1
// to the number of rows.
class UIPositionStatus : public eng::Component {
    ENG_TYPE(UIPositionStatus)
public:
    std::vector<eng::Ref<eng::GameObject>> positionShow; // one highlight per row; only the player's shows
    std::vector<eng::Ref<eng::Text>> NameText;           // per row
    std::vector<eng::Ref<eng::Image>> CountryFlagImage;  // per row
    std::vector<eng::Ref<eng::Image>> PlayerIconImage;  // per row
    // Entry pool; entry 0 is the player. Flags and icons are sprite resource paths.
    std::vector<std::string> All_Names;
    std::vector<std::string> All_Flags;
    std::vector<std::string> All_Icons;

    void start() override;

    // The row of finishing place `playerPosNo` (1 = first) on a board of `rows`; 0 for an unknown
    // place (0 or below), the last row for a place past the board.
    static int playerRow(int playerPosNo, int rows);
    // The pool entry each row shows: the player's row entry 0, the others `first`, first+1, ...
    // top to bottom, wrapping from `rows` back to 1.
    static std::vector<int> rowEntries(int playerRow, int rows, int first);

private:
    void fillRow(int row, int entry);
};
