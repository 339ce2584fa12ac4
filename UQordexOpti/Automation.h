// Owners for COM and OLE Automation resources, and the late-bound call helper of the boot store.
#pragma once
