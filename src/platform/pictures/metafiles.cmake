# The WMF library, linked only into what renders metafiles: the helper process and the fuzz targets.
# It has no pkg-config file.
find_library(PIXOLET_WMFLITE_LIBRARY NAMES wmflite REQUIRED)
find_path(PIXOLET_WMF_INCLUDE_DIR libwmf/api.h REQUIRED)
# libwmf's headers include FreeType's.
find_path(PIXOLET_FREETYPE_INCLUDE_DIR ft2build.h PATH_SUFFIXES freetype2 REQUIRED)

target_include_directories(pixolet_core SYSTEM PRIVATE
  ${PIXOLET_WMF_INCLUDE_DIR} ${PIXOLET_FREETYPE_INCLUDE_DIR})
target_link_libraries(pixolet_core PUBLIC ${PIXOLET_WMFLITE_LIBRARY})

add_executable(pixolet-metafile ${CMAKE_CURRENT_SOURCE_DIR}/platform/pictures/helper_main.cpp)
target_link_libraries(pixolet-metafile PRIVATE pixolet_core)
# The program finds the helper beside itself.
cmake_language(DEFER CALL add_dependencies pixolet pixolet-metafile)
install(TARGETS pixolet-metafile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
