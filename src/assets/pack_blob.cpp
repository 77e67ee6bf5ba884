// The asset pack linked into the executable as read-only bytes (the path is given by the build).
#ifndef HALVO_ASSET_PACK_PATH
#error "HALVO_ASSET_PACK_PATH must name the asset pack"
#endif

__asm__(
    ".section .rodata\n"
    ".global halvo_asset_pack\n"
    ".type halvo_asset_pack, @object\n"
    ".balign 16\n"
    "halvo_asset_pack:\n"
    ".incbin \"" HALVO_ASSET_PACK_PATH
    "\"\n"
    ".global halvo_asset_pack_end\n"
    ".type halvo_asset_pack_end, @object\n"
    "halvo_asset_pack_end:\n"
    ".byte 0\n"
    ".previous\n");
