target_link_libraries(${target} PRIVATE host_core)
