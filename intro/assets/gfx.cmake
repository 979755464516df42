# The logo and the big font, embedded from their committed sources (logo.png, font.txt) by two
# small converters built for the host.
vux_generator(vux_png_indices ${PROJECT_SOURCE_DIR}/gen/png_indices.cpp PNG::PNG)
vux_generator(vux_font_art ${PROJECT_SOURCE_DIR}/gen/font_art.cpp)

set(_gfx_logo_png ${CMAKE_CURRENT_SOURCE_DIR}/logo.png)
set(_gfx_logo_cpp ${CMAKE_CURRENT_BINARY_DIR}/logo.cpp)
add_custom_command(OUTPUT ${_gfx_logo_cpp}
  COMMAND vux_png_indices ${_gfx_logo_png} ${_gfx_logo_cpp} intro/VUX.h intro int8_t Logo 255 155 44
  DEPENDS vux_png_indices ${_gfx_logo_png} VERBATIM)

set(_gfx_font_txt ${CMAKE_CURRENT_SOURCE_DIR}/font.txt)
set(_gfx_font_cpp ${CMAKE_CURRENT_BINARY_DIR}/font.cpp)
add_custom_command(OUTPUT ${_gfx_font_cpp}
  COMMAND vux_font_art ${_gfx_font_txt} ${_gfx_font_cpp}
  DEPENDS vux_font_art ${_gfx_font_txt} VERBATIM)

target_sources(intro_assets PRIVATE ${_gfx_logo_cpp} ${_gfx_font_cpp})
