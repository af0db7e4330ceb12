# The image reader, a library of its own beside the packer's. Included by whatever needs it;
# defined once.
if(NOT TARGET stream_db_reader)
  add_library(stream_db_reader STATIC ${CMAKE_CURRENT_LIST_DIR}/stream_db_reader.cpp)
  target_include_directories(stream_db_reader PUBLIC ${PROJECT_SOURCE_DIR})
endif()
