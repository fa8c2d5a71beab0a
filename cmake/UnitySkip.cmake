# Sources that compile alone, outside the unity batches. In a batch the files of one
# library or test program share a unit, so a name at file scope (anonymous namespace,
# static, `using`, macro, a helper class) declared in two of them clashes.
#
# Finding a clash: a new or renamed file may clash with any file of its target,
# whichever batch it lands in, so check with every file of a target in one batch:
#   bash scripts/unity-check.sh                      # every target, a few minutes
#   bash scripts/unity-check.sh 'qel_lobby|test_lobby'   # only these targets
# It prints each clash as "redefinition of '<name>'" (or a shadowed type's
# "no member named ...") with the two files. A build shows the same error in a file
# named .../Unity/unity_<n>_cxx.cxx, but only when the two files share a batch.
# It also prints "uses '<name>', file-local to <file>": a later file's call went to
# another file's helper (the batch's unnamed namespaces are one, so the helper hides
# or out-overloads the function the call meant). No build shows that one.
#
# Mending it: give the name a prefix of its file (kCitySavedVersion), or, where that
# is more than a small change or the file is someone else's this round, add one of
# the two files below: library sources to QEL_UNITY_SKIP (paths from the top
# folder), test sources to QEL_UNITY_SKIP_TESTS (paths from tests/). Renaming the
# file-local names lets a file leave the list.
set(QEL_UNITY_SKIP
)

set(QEL_UNITY_SKIP_TESTS
)

# Source properties belong to a folder: each list is applied where its targets are made.
function(qel_unity_skip list prefix)
  set(_files ${${list}})
  list(TRANSFORM _files PREPEND ${prefix}/)
  set_source_files_properties(${_files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
qel_unity_skip(QEL_UNITY_SKIP ${CMAKE_SOURCE_DIR})
