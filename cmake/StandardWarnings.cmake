# Our own targets link `keyrona_warnings`; third-party code never does.
add_library(keyrona_warnings INTERFACE)
target_compile_options(keyrona_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wnull-dereference -Wimplicit-fallthrough)
if(KEYRONA_WARNINGS_AS_ERRORS)
  target_compile_options(keyrona_warnings INTERFACE -Werror)
endif()
