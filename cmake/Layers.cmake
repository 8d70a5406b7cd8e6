# Layers that point one way. Each layer is a target whose include root holds
# only that layer's folder, reached through a link in the build tree: a target
# sees the headers of the layers it links (below it) and no others, so an
# include of a higher layer fails to compile.
#
#   vek_layer_include(<target> <kind> <path-under-src>...)
#
# gives <target> an include root where each <path> (a folder or a file under
# src/) appears at its own relative path. Where the build tree cannot hold
# links (a Windows host without the right to make them), the root is src/
# itself: the build still works there, only the check is lost.
function(vek_layer_include target kind)
  set(root "${PROJECT_BINARY_DIR}/layers/${target}")
  set(linked TRUE)
  foreach(path IN LISTS ARGN)
    # A link left by an earlier layout (a folder linked whole that is now
    # linked file by file, or a link to a file that moved) is taken away
    # first: only the link, never what it points to.
    set(at "${root}")
    string(REPLACE "/" ";" parts "${path}")
    list(POP_BACK parts)
    foreach(part IN LISTS parts)
      set(at "${at}/${part}")
      if(IS_SYMLINK "${at}")
        file(REMOVE "${at}")
      endif()
    endforeach()
    if(IS_SYMLINK "${root}/${path}")
      file(READ_SYMLINK "${root}/${path}" pointed)
      if(NOT pointed STREQUAL "${PROJECT_SOURCE_DIR}/src/${path}")
        file(REMOVE "${root}/${path}")
      endif()
    endif()
    get_filename_component(parent "${root}/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(NOT EXISTS "${root}/${path}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${path}" "${root}/${path}" RESULT made SYMBOLIC)
      if(NOT made EQUAL 0)
        set(linked FALSE)
      endif()
    endif()
  endforeach()
  if(linked)
    target_include_directories(${target} ${kind} "${root}")
  else()
    message(WARNING "${target}: no links in the build tree; the layers are not checked by the compiler")
    target_include_directories(${target} ${kind} "${PROJECT_SOURCE_DIR}/src")
  endif()
endfunction()
