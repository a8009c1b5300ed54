add_executable(pixolet-screenshot ${CMAKE_CURRENT_LIST_DIR}/screenshot.cpp)
target_link_libraries(pixolet-screenshot PRIVATE Qt6::Gui)
