# Sourced by the scripts that run Node: where the pinned Node.js lives in the checkout (fetched
# by pinned-node.sh; the Makefile names the same folder).
node_home="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node"
