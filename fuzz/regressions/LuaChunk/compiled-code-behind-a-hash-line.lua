#-%)#�e 𝄏, 𝄞
p 𝄞
prin, 𝄞
p1 L�𝄏,? �,��� 𝄞
pyp��𝄞
prin, 𝄞
�--)#�e 𝄏, 𝄞
p 𝄞
p𝄞
p, 𝄞
p1 L�𝄄�, �, 𝄞
pypZ��𝄞
p