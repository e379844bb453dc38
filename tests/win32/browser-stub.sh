#!/bin/sh
# Stands in for the desktop's web browser in the end-to-end test: notes the
# address instead of opening it.
printf '%s\n' "$*" >>"${TARMOLIN_E2E_URLS:-/dev/null}"
