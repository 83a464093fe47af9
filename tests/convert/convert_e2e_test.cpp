// AreaConv and BoardConv run as programs on temporary boards laid out as a
// DOS board copied to Linux: mixed-case names, backslash directories.
