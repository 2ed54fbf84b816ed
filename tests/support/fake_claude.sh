#!/bin/sh
# Stands in for Claude Code in window checks: signed in, and nothing more.
echo '{"loggedIn":true}'
