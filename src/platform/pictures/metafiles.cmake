# The WMF library, linked only into what renders metafiles: the helper process and the fuzz targets.
# It has no pkg-config file.
find_library(PIXOLET_WMFLITE_LIBRARY NAMES wmflite REQUIRED)
find_path(PIXOLET_WMF_INCLUDE_DIR libwmf/api.h REQUIRED)
# libwmf's headers include FreeType's.
find_path(PIXOLET_FREETYPE_INCLUDE_DIR ft2build.h PATH_SUFFIXES freetype2 REQUIRED)

target_include_directories(pixolet_core SYSTEM PRIVATE
  ${PIXOLET_WMF_INCLUDE_DIR} ${PIXOLET_FREETYPE_INCLUDE_DIR})
target_link_libraries(pixolet_core PUBLIC ${PIXOLET_WMFLITE_LIBRARY})

if(NOT PIXOLET_SANITIZE)
  add_executable(pixolet-metafile ${CMAKE_CURRENT_SOURCE_DIR}/platform/pictures/helper_main.cpp)
  target_link_libraries(pixolet-metafile PRIVATE pixolet_core)
else()
  # An instrumented helper can't start under the address-space limit it runs with (the sanitizers
  # reserve terabytes of shadow memory), so the sanitizer build puts an ordinary one, built from the
  # same sources, beside its instrumented programs.
  set(PIXOLET_PLAIN_HELPER "" CACHE FILEPATH "An uninstrumented pixolet-metafile for the sanitizer build")
  if(PIXOLET_PLAIN_HELPER)
    set(helper ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/pixolet-metafile)
    add_custom_command(OUTPUT ${helper}
      COMMAND ${CMAKE_COMMAND} -E copy ${PIXOLET_PLAIN_HELPER} ${helper}
      DEPENDS ${PIXOLET_PLAIN_HELPER})
    add_custom_target(pixolet-metafile ALL DEPENDS ${helper})
  endif()
endif()
# The program finds the helper beside itself.
if(TARGET pixolet-metafile)
  cmake_language(DEFER CALL add_dependencies pixolet pixolet-metafile)
endif()
