;;; eglot.el --- Emacs's eglot against vosk-korvo lsp, in batch  -*- lexical-binding: t -*-
;; The missing-target diagnostic of `10 goto 30', gone once `30 end' is added; go to definition
;; from the 30 to line 30; the references of line 30.  Each finding is a line on standard output.
;; Run: VOSK_KORVO=... VOSK_LISTING=... emacs --batch -Q -l eglot.el
(load (expand-file-name "common.el" (file-name-directory load-file-name)) nil t)

(define-derived-mode korvo-basic-mode prog-mode "Korvo"
  "Korvo BASIC listings, one character a byte.")

(condition-case failure
    (progn
      (vosk-start #'korvo-basic-mode)
      (dolist (d (flymake-diagnostics))
        (let ((begin (flymake-diagnostic-beg d)))
          (vosk-say "diagnostic %d:%d %s" (line-number-at-pos begin)
                    (save-excursion (goto-char begin) (1+ (current-column)))
                    (flymake-diagnostic-text d))))
      (goto-char (point-max))
      (insert "30 end\n")
      ;; What eglot's idle timer does once the typing stops (batch Emacs is never idle).
      (eglot--signal-textDocument/didChange)
      (vosk-wait (lambda () (null (flymake-diagnostics))) "the diagnostic to go")
      (vosk-say "diagnostics none")
      ;; From the 30 of `10 goto 30' to its line.
      (goto-char (point-min))
      (forward-char 8)
      (vosk-say-definition-and-references)
      (eglot-shutdown (eglot-current-server)))
  (error (vosk-say "failed %s" (error-message-string failure))))
