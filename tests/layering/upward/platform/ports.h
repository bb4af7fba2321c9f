// The platform's ports, reached from base above.
#pragma once
