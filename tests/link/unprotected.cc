// A program linked without the protections that hardening.sh checks, so
// that a test can show the check naming each of them.  The section below is
// writable and executable.
asm(".section .writable_code,\"awx\",@progbits\n.byte 0xc3\n.previous");

int main() { return 0; }
