add_executable(pixolet-screenshot ${CMAKE_CURRENT_LIST_DIR}/screenshot.cpp)
target_link_libraries(pixolet-screenshot PRIVATE Qt6::Gui)
add_executable(pixolet-test-pictures ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp)
target_link_libraries(pixolet-test-pictures PRIVATE Qt6::Gui)
