# What `tolvane info` and `tolvane unpack` need beyond the packer: the image reader and the
# platform's way of putting an unpacked file in place.
include(${PROJECT_SOURCE_DIR}/stream_db/stream_db_reader.cmake)
target_link_libraries(tolvane_cli PUBLIC stream_db_reader)
if(WIN32)
  target_sources(tolvane_cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/unpack_output_win32.cpp)
else()
  target_sources(tolvane_cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/unpack_output_posix.cpp)
endif()
