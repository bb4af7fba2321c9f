// A program header the host must not reach past the harness.
#pragma once
