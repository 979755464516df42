# The intro's module, composed from music/vux.txt with tools/music (vux_compose); the generated
# module is committed and embedded as intro::music / intro::music_size.
embed_file(intro_assets ${CMAKE_CURRENT_SOURCE_DIR}/music/vux.hsc intro music)
