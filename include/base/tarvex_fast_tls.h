/* A per-thread variable on a hot path: reached at a fixed offset from the
 * thread pointer instead of through __tls_get_addr. For small variables of
 * libraries the programs link (placed when the program starts), never of a
 * library loaded later. */
#ifndef TARVEX_FAST_TLS_H
#define TARVEX_FAST_TLS_H

#define TARVEX_FAST_TLS __attribute__((tls_model("initial-exec")))

#endif
