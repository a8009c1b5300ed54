# End-to-end tests: the real program on a private X display (Xvfb and a window manager), used through the
# mouse, the keyboard and the accessibility tree, each test in a private D-Bus session. The packages
# they need are PIXOLET_TEST_PACKAGES in scripts/deps.sh.

add_executable(pixolet-screenshot ${CMAKE_CURRENT_LIST_DIR}/screenshot.cpp)
target_link_libraries(pixolet-screenshot PRIVATE Qt6::Gui)
add_executable(pixolet-test-pictures ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp)
target_link_libraries(pixolet-test-pictures PRIVATE Qt6::Gui)

# Debian's own interpreter, where python3-pyatspi and python3-xlib are installed.
# Without it (a build with the build packages alone) the tests are still registered, and fail.
find_program(PIXOLET_E2E_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(PIXOLET_E2E_RUN ${PIXOLET_E2E_PYTHON})
if(NOT PIXOLET_E2E_PYTHON)
  set(PIXOLET_E2E_RUN python3)
endif()

set(PIXOLET_E2E_ENVIRONMENT "PIXOLET_BIN=$<TARGET_FILE:pixolet>;PIXOLET_SCREENSHOT_BIN=$<TARGET_FILE:pixolet-screenshot>;PIXOLET_PICTURES_BIN=$<TARGET_FILE:pixolet-test-pictures>;PIXOLET_E2E_OUTPUT=${CMAKE_BINARY_DIR}/e2e;PIXOLET_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")

# Every test under openbox, but the windows' own tests (frames, close boxes, the viewer's whole
# picture), which run under each window manager of the test packages instead.
file(GLOB PIXOLET_E2E_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
list(FILTER PIXOLET_E2E_SCRIPTS EXCLUDE REGEX "/test_windows\\.py$")
foreach(script ${PIXOLET_E2E_SCRIPTS})
  get_filename_component(base ${script} NAME_WE)
  string(REPLACE "test_" "e2e_" name ${base})
  add_test(NAME ${name} COMMAND ${PIXOLET_E2E_RUN} ${script})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${PIXOLET_E2E_ENVIRONMENT}"
    SKIP_RETURN_CODE 77
    TIMEOUT 120
    LABELS e2e)
endforeach()
foreach(wm openbox xfwm4 metacity fluxbox icewm)
  add_test(NAME e2e_windows_${wm} COMMAND ${PIXOLET_E2E_RUN} ${CMAKE_CURRENT_LIST_DIR}/test_windows.py)
  set_tests_properties(e2e_windows_${wm} PROPERTIES
    ENVIRONMENT "${PIXOLET_E2E_ENVIRONMENT};PIXOLET_E2E_WM=${wm}"
    SKIP_RETURN_CODE 77
    TIMEOUT 120
    LABELS e2e)
endforeach()
