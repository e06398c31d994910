# The skips of a test log, one line each: "<test>: <cause>". The log is CTest's
# (Testing/Temporary/LastTest.log) or a GoogleTest binary's own output. A GoogleTest skip gives
# the line after its "Skipped" mark, or says it gave none; the file-system test gives a line
# "<file system>: skipped: <why>" for each file system or test it passed over, written
# "<test> on <file system>: skipped: <why>".
/^[0-9]+\/[0-9]+ Testing: / { test = $3; cause = 0; next }
/^\[ RUN      \] / { test = $4; cause = 0; next }
cause { print test ": " ($0 ~ /^\[  SKIPPED \]/ ? "(no cause given)" : $0); cause = 0; next }
/^[^ ]+:[0-9]+: Skipped$/ { cause = 1; next }
/^[a-z0-9-]+: skipped: / { print test " on " $0 }
