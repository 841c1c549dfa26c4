// Anchors the game library so it links before its folders hold sources.
namespace skyramp_link { int gameLinkAnchor = 0; }
