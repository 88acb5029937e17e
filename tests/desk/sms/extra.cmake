# The seeding helpers (tests/desk/support/seed.h) draw the persons' QR images.
target_link_libraries(${TEST_TARGET} PRIVATE tallyo_qr)
