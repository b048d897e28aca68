// The platform layer has no code of its own; this unit keeps the game library non-empty
// while the game folders are being filled.
