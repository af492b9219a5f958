"""Scanner simulator: plays one or several Veltrano scanners on the network.

The simulator is written from the scanner's side of the protocol. Every
datagram and message it receives is captured and decoded, so tests can
assert on the exact bytes the computer sent.
"""
