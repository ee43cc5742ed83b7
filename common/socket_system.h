#pragma once
// The BSD socket API under each platform's own headers: the one header through which the sources
// that call that API on both systems alike (the socket layer's address records, the resolver's
// getaddrinfo walk, the simulator's addresses) reach it, so that none of them needs a system
// header or an #ifdef of its own.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif
