# Where the compositor's windows are (sway, Hyprland): plain sockets and JSON, nothing of
# wayland-client, so the Wayland backend and the tests both link it without it.
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(fm_win_wayland_windows STATIC ${dir}/compositor_windows.cpp ${dir}/sway_windows.cpp
  ${dir}/hyprland_windows.cpp ${dir}/json.cpp ${dir}/ipc_socket.cpp ${dir}/source_wakeup.cpp
  ${dir}/polled_source.cpp)
target_include_directories(fm_win_wayland_windows PUBLIC ${CMAKE_SOURCE_DIR}/src)
