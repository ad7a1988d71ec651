# Sourced by the scripts: how many jobs build and test at once. FW_JOBS sets
# it (a whole number of at least 1); every core by default.
jobs="${FW_JOBS:-$(nproc)}"
case "$jobs" in
  '' | *[!0-9]* | 0*)
    echo "FW_JOBS must be a whole number of at least 1, not '$jobs'" >&2
    exit 2
    ;;
esac
