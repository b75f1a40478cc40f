if(KEYRONA_SANITIZE)
  # Without the vptr check: WebKitGTK's JavaScriptCore is built without RTTI and shares
  # libstdc++'s template code (shared_ptr's control block) with the host app, whose checked
  # copy then reports JavaScriptCore's own objects as having no valid type.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
