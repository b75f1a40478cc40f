# KEYRONA_SANITIZE: OFF; ON or "address" for AddressSanitizer with UndefinedBehaviorSanitizer
# (the dev and ci presets); "thread" for ThreadSanitizer (the tsan preset). ThreadSanitizer
# cannot be combined with AddressSanitizer.
if(KEYRONA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns that ThreadSanitizer does not model the fences in Asio's headers; the main
    # loop's queue is guarded by its mutex, which it does model.
    add_compile_options(-Wno-tsan)
  endif()
  add_link_options(-fsanitize=thread)
elseif(KEYRONA_SANITIZE)
  # Without the vptr check: WebKitGTK's JavaScriptCore is built without RTTI and shares
  # libstdc++'s template code (shared_ptr's control block) with the host app, whose checked
  # copy then reports JavaScriptCore's own objects as having no valid type.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()

# Fuzzers: every object carries libFuzzer's coverage hooks; only the targets link its main.
if(KEYRONA_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KEYRONA_BUILD_FUZZERS needs clang (the fuzz preset sets it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
